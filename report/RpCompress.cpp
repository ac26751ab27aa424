#include "RpCompress.h"

#include "RpTypes.h"
#include "Stream.h"

namespace {

constexpr int Root = 0;
constexpr int MaxChar = 255;
constexpr int TwiceMax = 2 * MaxChar + 2; // 512: the leaf no byte reaches
constexpr size_t ChunkSize = 10240;

} // namespace

TRpCompress::TRpCompress(TStream &stream) : stream_(&stream), compressing_(true), bitPos_(0) { InitTree(); }

TRpCompress::TRpCompress(const std::string &compressed) : input_(&compressed), compressing_(false), bitPos_(7)
{
    InitTree();
}

// A complete binary tree: every byte starts with an 8-bit code (255 with 9).
void TRpCompress::InitTree()
{
    for (int i = 1; i <= TwiceMax; ++i)
        up_[size_t(i)] = uint8_t((i - 1) / 2);
    for (int i = 0; i <= MaxChar; ++i) {
        left_[size_t(i)] = uint16_t(2 * i + 1);
        right_[size_t(i)] = uint16_t(2 * i + 2);
    }
}

TRpCompress::~TRpCompress()
{
    if (compressing_ && !flushed_) {
        try {
            Flush();
        } catch (...) {
            // the caller that cares has called Flush itself
        }
    }
}

// Semi-splaying: each step swaps a node with its parent's sibling, moving
// frequent bytes toward the root by halves.
void TRpCompress::Splay(int plain)
{
    int a = plain + MaxChar + 1;
    do {
        const int c = up_[size_t(a)];
        if (c != Root) {
            const int d = up_[size_t(c)];
            int b = left_[size_t(d)];
            if (c == b) {
                b = right_[size_t(d)];
                right_[size_t(d)] = uint16_t(a);
            } else {
                left_[size_t(d)] = uint16_t(a);
            }
            if (a == left_[size_t(c)])
                left_[size_t(c)] = uint16_t(b);
            else
                right_[size_t(c)] = uint16_t(b);
            up_[size_t(a)] = uint8_t(d);
            up_[size_t(b)] = uint8_t(c);
            a = d;
        } else {
            a = c;
        }
    } while (a != Root);
}

void TRpCompress::Compress(uint8_t value)
{
    // The path from the leaf up to the root, then emitted root first.
    bool bits[TwiceMax + 1];
    int count = 0;
    int a = value + MaxChar + 1;
    do {
        const int parent = up_[size_t(a)];
        bits[count++] = right_[size_t(parent)] == a;
        a = parent;
    } while (a != Root);
    while (count > 0) {
        if (bits[--count])
            byte_ = uint8_t(byte_ | (1u << bitPos_));
        if (bitPos_ == 7) {
            pending_ += char(byte_);
            byte_ = 0;
            bitPos_ = 0;
            if (pending_.size() >= ChunkSize)
                WriteOut();
        } else {
            ++bitPos_;
        }
    }
    Splay(value);
}

uint8_t TRpCompress::Expand()
{
    int a = Root;
    do {
        if (bitPos_ == 7) {
            byte_ = inputPos_ < input_->size() ? uint8_t((*input_)[inputPos_]) : 0;
            ++inputPos_;
            bitPos_ = 0;
        } else {
            ++bitPos_;
        }
        a = (byte_ & (1u << bitPos_)) ? right_[size_t(a)] : left_[size_t(a)];
    } while (a <= MaxChar);
    if (a == TwiceMax)
        throw EReadError("damaged page: invalid compressed data");
    const int plain = a - MaxChar - 1;
    Splay(plain);
    return uint8_t(plain);
}

void TRpCompress::WriteOut()
{
    if (pending_.empty())
        return;
    const int64_t size = int64_t(pending_.size());
    if (stream_->Write(pending_.data(), size) != size)
        throw EWriteError("Stream write error");
    pending_.clear();
}

void TRpCompress::Flush()
{
    if (!compressing_ || flushed_)
        return;
    flushed_ = true;
    if (bitPos_ != 0)
        pending_ += char(byte_);
    WriteOut();
}
