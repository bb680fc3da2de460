#pragma once

#include <QByteArray>

#include <functional>
#include <vector>

// A mutation driver for one decoder of outside data: it feeds the decoder its seeds changed at
// random (bytes flipped, runs cut, copied or spliced in from another seed, numbers at their
// limits, the format's own tokens) for as long as it is asked to. A decoder that crashes or trips
// a sanitizer leaves the input that did it in a file named in the output, to become a case of the
// decoder's own test.
namespace pelmot::fuzz {

struct Target {
    const char* name;
    std::vector<QByteArray> seeds;
    // Words of the format that random bytes would seldom spell, spliced in whole.
    std::vector<QByteArray> tokens;
    std::function<void(const QByteArray&)> decode;
};

// Arguments:
//   --seconds N   run for N seconds (default 30)
//   --runs N      run N inputs and stop, whatever the time (a fixed seed makes it repeatable)
//   --seed N      the random seed (default: from the clock; printed)
//   FILE...       decode these files once each instead, to replay what broke a run
// The input that breaks the decoder is written to $PELMOT_FUZZ_OUT (default: the working folder).
int run(int argc, char** argv, Target target);

// Points the temporary folder, and with it the tree of test::isolateEnvironment(), at memory where
// the system has some. A driver of a store that saves every change (and syncs it to disk) then
// tries thousands of inputs a second instead of a hundred. Call it first thing in main.
void keepFilesInMemory();

// JSON's own tokens, numbers at the edges of what a decoder converts, and text edges.
std::vector<QByteArray> jsonTokens();

} // namespace pelmot::fuzz
