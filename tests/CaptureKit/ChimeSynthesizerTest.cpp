// ctest-labels: unit
#include "CaptureKit/ChimeSynthesizer.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Checks the synthesised chime byte by byte as a mono 16-bit WAV file: header fields, sample
// values and total length. The readers take numbers at fixed offsets in little-endian order, as
// RIFF stores them, and rely on the caller to stay inside the array; the tests therefore assert
// the size before they read.
quint32 u32(const QByteArray& bytes, int offset) { return qFromLittleEndian<quint32>(bytes.constData() + offset); }
quint16 u16(const QByteArray& bytes, int offset) { return qFromLittleEndian<quint16>(bytes.constData() + offset); }

QByteArray uploadChime() { return ChimeSynth::wav({{880, 0, 0.18}, {1108.7, 0.065, 0.19}}, 0.16, 44100); }

} // namespace

TEST(ChimeSynth, UploadChimeHasTheExactLayoutAndSamples)
{
    const QByteArray wav = uploadChime();
    // The second note ends last, at 0.065 + 0.19 = 0.255 s. At 44100 Hz that is 11245.5, cut to
    // 11245 samples or 22490 bytes, plus the 44-byte header.
    ASSERT_EQ(wav.size(), 22534);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 22534 - 8.
    EXPECT_EQ(u32(wav, 4), 22526u);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1u);
    EXPECT_EQ(u16(wav, 22), 1u);
    EXPECT_EQ(u32(wav, 24), 44100u);
    EXPECT_EQ(u32(wav, 28), 88200u);
    EXPECT_EQ(u16(wav, 32), 2u);
    EXPECT_EQ(u16(wav, 34), 16u);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), 22490u);

    int peak = 0;
    for (int offset = 44; offset < wav.size(); offset += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(wav.constData() + offset))));
    // 0.16 × 32767 is 5242.72, so rounding to nearest would give 5243.
    EXPECT_EQ(peak, 5242) << "the loudest point is 0.16 of full scale, truncated";
    EXPECT_EQ(qFromLittleEndian<qint16>(wav.constData() + 44), 0) << "every note starts from silence";

    // Digest of the same synthesis computed independently from the formula.
    EXPECT_EQ(QCryptographicHash::hash(wav, QCryptographicHash::Sha256).toHex(),
              "ae863f731fd563c797df6d5bfde46876e71141bea5ede908675461e90a1be8fd");
}

TEST(ChimeSynth, WithoutNotesTheFileIsTheBareHeader)
{
    const QByteArray wav = ChimeSynth::wav({}, 0.16, 44100);
    ASSERT_EQ(wav.size(), 44);
    // 44 - 8: the size field still counts the rest of the header when there are no samples.
    EXPECT_EQ(u32(wav, 4), 36u);
    EXPECT_EQ(u32(wav, 40), 0u);
}

// In the first case the end is 0.5 + 0.1 = 0.6 s, or 600 samples at 1000 Hz, with the gap between
// the notes included. In the second, exactly 0.14 s would be 6174 samples, but the sum falls just
// short and is truncated to 6173.
TEST(ChimeSynth, LengthComesFromTheLatestEndAndOverhangingSamplesAreDropped)
{
    // The second note starts after the first has ended.
    EXPECT_EQ(ChimeSynth::wav({{440, 0, 0.1}, {660, 0.5, 0.1}}, 0.5, 1000).size(), 44 + 2 * 600);
    // 0.02 + 0.12 s is just below 0.14 s, so the note's own last sample falls at the total.
    EXPECT_EQ(ChimeSynth::wav({{440, 0.02, 0.12}}, 0.5, 44100).size(), 44 + 2 * 6173);
}
