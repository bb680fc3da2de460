#include "RecordingKit/RepeatedPicture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace pelmot::RepeatedPicture {

namespace {

// A network abstraction layer unit's payload with the emulation prevention bytes taken out, read
// a bit at a time. Reading past the end gives zeros and marks the reader as overrun.
class BitReader {
public:
    explicit BitReader(QByteArrayView unit)
    {
        int zeros = 0;
        for (const char byte : unit) {
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            m_bytes.push_back(uint8_t(byte));
            zeros = byte == 0 ? zeros + 1 : 0;
        }
    }

    uint32_t bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 1) | bit();
        return value;
    }
    bool flag() { return bit() != 0; }
    uint32_t unsignedCode()
    {
        int zeros = 0;
        while (!bit() && !m_overrun && zeros < 32)
            ++zeros;
        return zeros >= 32 ? 0 : (uint32_t(1) << zeros) - 1 + bits(zeros);
    }
    int32_t signedCode()
    {
        const uint32_t code = unsignedCode();
        return code % 2 ? int32_t((code + 1) / 2) : -int32_t(code / 2);
    }
    bool overrun() const { return m_overrun; }

private:
    uint32_t bit()
    {
        if (m_position >= m_bytes.size() * 8) {
            m_overrun = true;
            return 0;
        }
        const uint32_t value = (m_bytes[m_position / 8] >> (7 - m_position % 8)) & 1;
        ++m_position;
        return value;
    }

    std::vector<uint8_t> m_bytes;
    std::size_t m_position = 0;
    bool m_overrun = false;
};

class BitWriter {
public:
    void bits(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    void bit(uint32_t value)
    {
        m_current = uint8_t((m_current << 1) | (value & 1));
        if (++m_filled == 8) {
            m_bytes.push_back(m_current);
            m_current = 0;
            m_filled = 0;
        }
    }
    void unsignedCode(uint32_t value)
    {
        const uint64_t coded = uint64_t(value) + 1;
        int length = 0;
        while ((coded >> length) > 1)
            ++length;
        bits(0, length);
        bits(uint32_t(coded), length + 1);
    }
    void signedCode(int32_t value) { unsignedCode(value > 0 ? uint32_t(2 * value - 1) : uint32_t(-2 * value)); }
    bool aligned() const { return m_filled == 0; }
    // Zeros up to the next byte.
    void align()
    {
        while (!aligned())
            bit(0);
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    uint8_t m_current = 0;
    int m_filled = 0;
};

// What the slice header and the picture's size depend on, from the stream's parameter sets.
struct Stream {
    int ppsId = 0;
    int log2MaxFrameNum = 4;
    int chromaFormat = 1;
    int macroblocks = 0;
    bool weightedPrediction = false;
    int initialQp = 26;
    bool deblockingControl = false;
};

bool hasChromaFormat(uint32_t profile)
{
    static constexpr std::array profiles{100u, 110u, 122u, 244u, 44u, 83u, 86u, 118u, 128u, 138u, 139u, 134u, 135u};
    return std::ranges::find(profiles, profile) != profiles.end();
}

// The SPS fields up to the picture's size; false for what the slice below cannot follow.
bool readSequence(BitReader& r, Stream& stream)
{
    const uint32_t profile = r.bits(8);
    r.bits(16); // constraint flags and level
    r.unsignedCode(); // the SPS's id: this stream has one
    if (hasChromaFormat(profile)) {
        stream.chromaFormat = int(r.unsignedCode());
        if (stream.chromaFormat == 3 && r.flag())
            return false; // separate colour planes
        r.unsignedCode(); // luma bit depth
        r.unsignedCode(); // chroma bit depth
        r.flag(); // lossless transform bypass
        if (r.flag())
            return false; // scaling lists
    }
    stream.log2MaxFrameNum = int(r.unsignedCode()) + 4;
    // Order counted from the frame numbers, as an encoder does without B-frames.
    if (r.unsignedCode() != 2)
        return false;
    if (r.unsignedCode() == 0)
        return false; // no reference frames for a P slice to use
    r.flag(); // frame number gaps
    const uint32_t width = r.unsignedCode() + 1;
    const uint32_t height = r.unsignedCode() + 1;
    const bool framesOnly = r.flag();
    stream.macroblocks = int(width * height);
    return framesOnly && stream.log2MaxFrameNum <= 16 && !r.overrun();
}

bool readPicture(BitReader& r, Stream& stream)
{
    stream.ppsId = int(r.unsignedCode());
    r.unsignedCode(); // the SPS it uses
    const bool arithmeticCoding = r.flag();
    r.flag(); // bottom field order
    if (r.unsignedCode() != 0)
        return false; // slice groups
    r.unsignedCode(); // default reference counts
    r.unsignedCode();
    stream.weightedPrediction = r.flag();
    r.bits(2); // weighted bi-prediction
    stream.initialQp = 26 + r.signedCode();
    r.signedCode(); // switching slices' QP
    r.signedCode(); // chroma QP offset
    stream.deblockingControl = r.flag();
    r.flag(); // constrained intra prediction
    const bool redundantPictures = r.flag();
    return arithmeticCoding && !redundantPictures && !r.overrun();
}

// The units after each start code.
std::vector<QByteArrayView> units(QByteArrayView stream)
{
    std::vector<QByteArrayView> found;
    const auto startAt = [&](qsizetype i) {
        return i + 3 <= stream.size() && stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1;
    };
    qsizetype begin = -1;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        if (!startAt(i))
            continue;
        if (begin >= 0) {
            qsizetype end = i;
            while (end > begin && stream[end - 1] == 0)
                --end;
            found.push_back(stream.sliced(begin, end - begin));
        }
        begin = i + 3;
        i += 2;
    }
    if (begin >= 0 && begin < stream.size())
        found.push_back(stream.sliced(begin));
    return found;
}

std::optional<Stream> readStream(QByteArrayView parameterSets)
{
    Stream stream;
    bool sequence = false;
    bool picture = false;
    for (QByteArrayView unit : units(parameterSets)) {
        if (unit.isEmpty())
            continue;
        BitReader r(unit.sliced(1));
        const int type = unit[0] & 0x1f;
        if (type == 7 && !sequence) {
            if (!readSequence(r, stream))
                return std::nullopt;
            sequence = true;
        } else if (type == 8 && !picture) {
            if (!readPicture(r, stream))
                return std::nullopt;
            picture = true;
        }
    }
    if (!sequence || !picture || stream.macroblocks <= 0)
        return std::nullopt;
    return stream;
}

// The arithmetic coder of the standard (9.3.4), for the two kinds of bin a skipped macroblock
// needs: its skip flag, in one context, and the end of the slice.
class ArithmeticCoder {
public:
    // A coder whose one context starts in `state` (from initialState), with a skipped macroblock
    // the more probable outcome: the only bin value it is given.
    ArithmeticCoder(BitWriter& out, int state) : m_out(out), m_state(state - 64) {}

    static constexpr int initialState(int sliceQp, int m, int n)
    {
        return std::clamp(((m * std::clamp(sliceQp, 0, 51)) >> 4) + n, 1, 126);
    }

    void encodeMostProbable()
    {
        m_range -= rangeOfLeastProbable[m_state][(m_range >> 6) & 3];
        m_state = std::min(m_state + 1, 62);
        renormalize();
    }

    void encodeTerminate(bool last)
    {
        m_range -= 2;
        if (!last) {
            renormalize();
            return;
        }
        m_low += m_range;
        m_range = 2;
        renormalize();
        putBit((m_low >> 9) & 1);
        // The last of these bits is the slice's stop bit.
        m_out.bits(((m_low >> 7) & 3) | 1, 2);
    }

private:
    void renormalize()
    {
        while (m_range < 256) {
            if (m_low < 256) {
                putBit(0);
            } else if (m_low >= 512) {
                m_low -= 512;
                putBit(1);
            } else {
                m_low -= 256;
                ++m_outstanding;
            }
            m_range <<= 1;
            m_low <<= 1;
        }
    }

    void putBit(uint32_t value)
    {
        if (m_first)
            m_first = false;
        else
            m_out.bit(value);
        for (; m_outstanding > 0; --m_outstanding)
            m_out.bit(1 - value);
    }

    // Table 9-44.
    static constexpr uint8_t rangeOfLeastProbable[64][4] = {
        {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205}, {116, 142, 169, 195},
        {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166}, {95, 116, 137, 158},  {90, 110, 130, 150},
        {85, 104, 123, 142},  {81, 99, 117, 135},   {77, 94, 111, 128},   {73, 89, 105, 122},   {69, 85, 100, 116},
        {66, 80, 95, 110},    {62, 76, 90, 104},    {59, 72, 86, 99},     {56, 69, 81, 94},     {53, 65, 77, 89},
        {51, 62, 73, 85},     {48, 59, 69, 80},     {46, 56, 66, 76},     {43, 53, 63, 72},     {41, 50, 59, 69},
        {39, 48, 56, 65},     {37, 45, 54, 62},     {35, 43, 51, 59},     {33, 41, 48, 56},     {32, 39, 46, 53},
        {30, 37, 43, 50},     {29, 35, 41, 48},     {27, 33, 39, 45},     {26, 31, 37, 43},     {24, 30, 35, 41},
        {23, 28, 33, 39},     {22, 27, 32, 37},     {21, 26, 30, 35},     {20, 24, 29, 33},     {19, 23, 27, 31},
        {18, 22, 26, 30},     {17, 21, 25, 28},     {16, 20, 23, 27},     {15, 19, 22, 25},     {14, 18, 21, 24},
        {14, 17, 20, 23},     {13, 16, 19, 22},     {12, 15, 18, 21},     {12, 14, 17, 20},     {11, 14, 16, 19},
        {11, 13, 15, 18},     {10, 12, 15, 17},     {10, 12, 14, 16},     {9, 11, 13, 15},      {9, 11, 12, 14},
        {8, 10, 12, 14},      {8, 9, 11, 13},       {7, 9, 11, 12},       {7, 9, 10, 12},       {7, 8, 10, 11},
        {6, 8, 9, 11},        {6, 7, 9, 10},        {6, 7, 8, 9},         {2, 2, 2, 2},
    };

    BitWriter& m_out;
    int m_state;
    uint32_t m_low = 0;
    uint32_t m_range = 510;
    int m_outstanding = 0;
    bool m_first = true;
};

// The slice's QP: one at which a skipped macroblock is the more probable outcome from the start
// for the first context of mb_skip_flag in P slices with cabac_init_idc 0, (m, n) = (23, 33) in
// Table 9-13.
constexpr int sliceQp = 26;
constexpr int skipContextState = ArithmeticCoder::initialState(sliceQp, 23, 33);
static_assert(skipContextState > 63);

void writeSlice(BitWriter& w, const Stream& s)
{
    w.unsignedCode(0); // first macroblock
    w.unsignedCode(5); // P, as every slice of the picture
    w.unsignedCode(uint32_t(s.ppsId));
    // The key frame before it has the number 0.
    w.bits(1, s.log2MaxFrameNum);
    w.bit(1); // one reference picture, whatever the default
    w.unsignedCode(0);
    w.bit(0); // no reordering of the reference list
    if (s.weightedPrediction) {
        w.unsignedCode(0); // luma weight denominator
        if (s.chromaFormat != 0)
            w.unsignedCode(0);
        w.bit(0); // no luma weights
        if (s.chromaFormat != 0)
            w.bit(0);
    }
    w.bit(0); // references marked by the sliding window
    w.unsignedCode(0); // cabac_init_idc
    w.signedCode(sliceQp - s.initialQp);
    if (s.deblockingControl)
        w.unsignedCode(1); // no deblocking: nothing changes across the edges anyway

    while (!w.aligned())
        w.bit(1);
    ArithmeticCoder coder(w, skipContextState);
    // With every neighbour skipped, every macroblock's flag uses the same context.
    for (int mb = 0; mb < s.macroblocks; ++mb) {
        coder.encodeMostProbable();
        coder.encodeTerminate(mb + 1 == s.macroblocks);
    }
    w.align();
}

} // namespace

std::optional<QByteArray> afterKeyFrame(QByteArrayView parameterSets, QByteArrayView keyFrame)
{
    // Only after an IDR picture is the next picture's number 1.
    const auto keyUnits = units(keyFrame);
    if (std::ranges::none_of(keyUnits, [](QByteArrayView unit) { return !unit.isEmpty() && (unit[0] & 0x1f) == 5; }))
        return std::nullopt;
    const auto stream = readStream(parameterSets);
    if (!stream)
        return std::nullopt;
    BitWriter w;
    writeSlice(w, *stream);
    // A reference slice of a picture that is not a key frame.
    QByteArray unit("\x00\x00\x00\x01\x41", 5);
    int zeros = 0;
    for (const uint8_t byte : w.bytes()) {
        if (zeros >= 2 && byte <= 3) {
            unit.append('\x03');
            zeros = 0;
        }
        unit.append(char(byte));
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return unit;
}

} // namespace pelmot::RepeatedPicture
