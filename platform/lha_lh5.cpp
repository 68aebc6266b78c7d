/*
 * Compresses a byte stream into Huffman-coded blocks. Put appends input to a buffer, CodeUpTo
 * turns it into literals and matches found through hash chains, and after 16384 of these SendBlock
 * builds the codes and writes tables and symbols through PutBits towards the sink. Finish codes
 * the held-back tail, sends the last block and pads the final byte, so it must come once, after
 * the last Put. Chain positions count from the start of the stream, which lets Compact drop old
 * input without touching them. A refusal by the sink sets failed and stops the coding.
 */
#include "platform/lha_lh5.h"

#include <algorithm>
#include <array>
#include <vector>

namespace platform::lha {

namespace {

constexpr int kDicBits = 13;
constexpr std::uint32_t kDicSize = 1u << kDicBits;   // 8 KiB window
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
constexpr int kNC = 256 + kMaxMatch - kMinMatch + 1;   // literals and lengths: 510
constexpr int kNP = kDicBits + 1;                      // position bit lengths 0..13
constexpr int kNT = 19;                                // code-length codes
constexpr int kCBit = 9;
constexpr int kPBit = 4;
constexpr int kTBit = 5;
constexpr int kMaxCodeBits = 16;
constexpr std::size_t kBlockCodes = 16384;   // codes per block, below the 16-bit count
constexpr int kHashBits = 15;
constexpr int kChainDepth = 96;
// Must stay above kDicSize, which Compact subtracts from pos.
constexpr std::size_t kCompactAt = 1u << 20;

struct Code {
    std::uint16_t c;   // literal, or 256 + length - 3
    std::uint16_t p;   // distance - 1 for a match
};

// Code lengths of a Huffman code over freq, none longer than kMaxCodeBits.
void MakeLengths(const std::vector<std::uint32_t>& freq, std::vector<std::uint8_t>& len)
{
    const std::size_t n = freq.size();
    len.assign(n, 0);
    std::vector<std::uint32_t> f = freq;
    for (;;) {
        // A leaf has left = -1 and keeps its symbol in right.
        struct Node { std::uint64_t weight; int left, right; };
        std::vector<Node> nodes;
        std::vector<int> heap;
        for (std::size_t i = 0; i < n; ++i)
            if (f[i]) {
                nodes.push_back({f[i], -1, static_cast<int>(i)});
                heap.push_back(static_cast<int>(nodes.size() - 1));
            }
        if (heap.size() < 2)
            return;   // one symbol or none: no bits needed
        auto heavier = [&](int a, int b) {
            return nodes[a].weight != nodes[b].weight ? nodes[a].weight > nodes[b].weight : a > b;
        };
        std::make_heap(heap.begin(), heap.end(), heavier);
        while (heap.size() > 1) {
            std::pop_heap(heap.begin(), heap.end(), heavier);
            const int a = heap.back();
            heap.pop_back();
            std::pop_heap(heap.begin(), heap.end(), heavier);
            const int b = heap.back();
            heap.pop_back();
            nodes.push_back({nodes[a].weight + nodes[b].weight, a, b});
            heap.push_back(static_cast<int>(nodes.size() - 1));
            std::push_heap(heap.begin(), heap.end(), heavier);
        }
        // Depths by walking down from the root.
        std::vector<std::pair<int, int>> stack = {{heap[0], 0}};
        int deepest = 0;
        while (!stack.empty()) {
            auto [node, depth] = stack.back();
            stack.pop_back();
            if (nodes[node].left < 0) {
                len[static_cast<std::size_t>(nodes[node].right)] = static_cast<std::uint8_t>(depth);
                deepest = std::max(deepest, depth);
            } else {
                stack.push_back({nodes[node].left, depth + 1});
                stack.push_back({nodes[node].right, depth + 1});
            }
        }
        // A tree past 16 levels is rebuilt from halved counts, 5 and 1 becoming 3 and 1. Rounding
        // up keeps used symbols in use, and since even 510 equal counts need only 9 levels, the
        // loop ends.
        if (deepest <= kMaxCodeBits)
            return;
        // Too deep: flatten the counts and build again.
        for (auto& v : f)
            if (v)
                v = (v + 1) / 2;
    }
}

// Canonical codes in symbol order, as the decoder rebuilds them from the lengths.
void MakeCodes(const std::vector<std::uint8_t>& len, std::vector<std::uint16_t>& code)
{
    // start[b] is the first code of length b. Lengths 1, 2, 2 give start[2] = (0 + 1) << 1 = 2, so
    // the codes are 0, 10 and 11.
    std::array<std::uint32_t, kMaxCodeBits + 2> count{}, start{};
    for (std::uint8_t l : len)
        count[l]++;
    count[0] = 0;
    for (int bits = 1; bits <= kMaxCodeBits; ++bits)
        start[bits + 1] = (start[bits] + count[bits]) << 1;
    code.assign(len.size(), 0);
    for (std::size_t i = 0; i < len.size(); ++i)
        if (len[i])
            code[i] = static_cast<std::uint16_t>(start[len[i]]++);
}

// The number of symbols in use, and the one symbol when only one is.
int OnlySymbol(const std::vector<std::uint32_t>& freq, int& used)
{
    used = 0;
    int only = 0;
    for (std::size_t i = 0; i < freq.size(); ++i)
        if (freq[i]) {
            ++used;
            only = static_cast<int>(i);
        }
    return only;
}

// The place of the highest set bit: 0 gives 0, 5 gives 3, and the largest p, 8191, gives 13.
int PositionBits(std::uint32_t p)
{
    int c = 0;
    for (; p; p >>= 1)
        ++c;
    return c;
}

} // namespace

struct Lh5Encoder::State {
    explicit State(Sink s) : sink(std::move(s)), head(1u << kHashBits, kNone), prev(kDicSize, kNone) {}

    static constexpr std::uint64_t kNone = ~0ull;

    Sink sink;
    bool failed = false;
    std::uint64_t written = 0;

    // Input: buffer[k] is byte base + k; pos is the next byte to code.
    std::vector<std::uint8_t> buffer;
    std::uint64_t base = 0;
    std::size_t pos = 0;
    std::vector<std::uint64_t> head;
    // The previous position with the same hash, in a ring over the low 13 bits: position 8192
    // takes the slot of position 0.
    std::vector<std::uint64_t> prev;

    // Output bits.
    std::vector<std::uint8_t> out;
    std::uint64_t bitBuffer = 0;
    int bitCount = 0;

    std::vector<Code> codes;

    // Adds the low n bits, highest first. Fewer than 8 bits stay behind for the next call, so
    // blocks follow each other without byte alignment. A call with n = 0 is normal: the sole
    // symbol of a code has length 0.
    void PutBits(int n, std::uint32_t value)
    {
        if (n <= 0)
            return;
        bitBuffer = (bitBuffer << n) | (value & ((1u << n) - 1u));
        bitCount += n;
        while (bitCount >= 8) {
            bitCount -= 8;
            out.push_back(static_cast<std::uint8_t>(bitBuffer >> bitCount));
        }
        bitBuffer &= (1u << bitCount) - 1u;
        if (out.size() >= (1u << 16))
            Flush();
    }
    void Flush()
    {
        if (!failed && !out.empty() && !sink(out.data(), out.size()))
            failed = true;
        written += out.size();
        out.clear();
    }
    void FlushBits()
    {
        if (bitCount)
            PutBits(8 - bitCount, 0);
        Flush();
    }

    // Reads three bytes, so callers first check that at + 3 is within the buffer. Different
    // triples may share a value, which Match settles by comparing bytes.
    std::uint32_t Hash(std::size_t at) const
    {
        const std::uint32_t v = buffer[at] | buffer[at + 1] << 8 | buffer[at + 2] << 16;
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    void Insert(std::size_t at)
    {
        if (at + kMinMatch > buffer.size())
            return;
        const std::uint32_t h = Hash(at);
        const std::uint64_t abs = base + at;
        // The old head must be saved before it is replaced. The slot it goes to belonged to the
        // position 8192 earlier, which is leaving the window.
        prev[abs & (kDicSize - 1)] = head[h];
        head[h] = abs;
    }
    // The longest match for the bytes at pos within the window; 0 when none.
    int Match(std::uint32_t& distance) const
    {
        if (pos + kMinMatch > buffer.size())
            return 0;
        const std::uint64_t abs = base + pos;
        std::uint64_t cand = head[Hash(pos)];
        const int room = static_cast<int>(std::min<std::size_t>(kMaxMatch, buffer.size() - pos));
        int best = 0;
        // Candidates come newest first, at most 96 of them and none more than 8192 back. Because
        // pos is inserted only after its match is found, the ring slot of a candidate exactly 8192
        // back is still intact.
        for (int depth = 0; depth < kChainDepth && cand != kNone && cand < abs && abs - cand <= kDicSize && cand >= base;
             ++depth) {
            const std::uint8_t* a = &buffer[cand - base];
            const std::uint8_t* b = &buffer[pos];
            int n = 0;
            // The source may run into the bytes at pos: in a run of one letter, distance 1 matches
            // up to 256 bytes, just as a decoder copying byte by byte repeats them.
            while (n < room && a[n] == b[n])
                ++n;
            if (n > best) {
                best = n;
                distance = static_cast<std::uint32_t>(abs - cand);
                if (n == room)
                    break;
            }
            const std::uint64_t next = prev[cand & (kDicSize - 1)];
            // kNone is the largest value, so this also ends the chain there; otherwise cand falls
            // at each step.
            if (next >= cand)
                break;
            cand = next;
        }
        // A hash clash can leave a best of 1 or 2, for which there is no length symbol.
        return best >= kMinMatch ? best : 0;
    }

    // Codes the input that begins before limit.
    void CodeUpTo(std::size_t limit)
    {
        // A match may carry pos up to 255 bytes past limit; a later call whose limit is not beyond
        // pos does nothing.
        while (pos < limit && !failed) {
            std::uint32_t distance = 0;
            const int length = Match(distance);
            if (length) {
                // Length 3 becomes symbol 256 and length 256 becomes 509, the last one. Distances
                // 1 to 8192 become 0 to 8191, which fit 13 bits.
                codes.push_back({static_cast<std::uint16_t>(256 + length - kMinMatch),
                                 static_cast<std::uint16_t>(distance - 1)});
                for (int k = 0; k < length; ++k)
                    Insert(pos++);
            } else {
                codes.push_back({buffer[pos], 0});
                Insert(pos++);
            }
            if (codes.size() == kBlockCodes)
                SendBlock();
        }
    }
    void Compact()
    {
        if (pos < kCompactAt)
            return;
        // Keeps the 8192 bytes before pos, the farthest a match reaches: at pos = 1048576 it drops
        // 1040384 bytes and pos becomes 8192.
        const std::size_t drop = pos - kDicSize;
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(drop));
        base += drop;
        pos -= drop;
    }

    void WritePtLen(const std::vector<std::uint8_t>& len, int nbit, int special)
    {
        int n = static_cast<int>(len.size());
        while (n > 0 && len[static_cast<std::size_t>(n - 1)] == 0)
            --n;
        PutBits(nbit, static_cast<std::uint32_t>(n));
        int i = 0;
        while (i < n) {
            const int k = len[static_cast<std::size_t>(i++)];
            // Up to 6 a length takes 3 bits. Above that come k - 4 ones and a zero, so 7 is 1110
            // and 8 is 11110.
            if (k <= 6)
                PutBits(3, static_cast<std::uint32_t>(k));
            else
                PutBits(k - 3, (1u << (k - 3)) - 2);
            // After the third length, two bits tell how many of the next three are zero and left
            // out. If entries 3 and 4 are zero and 5 is not, i moves from 3 to 5 and 2 is written.
            // A special of -1 never matches, so the position code has no such field.
            if (i == special) {
                while (i < 6 && len[static_cast<std::size_t>(i)] == 0)
                    ++i;
                PutBits(2, static_cast<std::uint32_t>((i - 3) & 3));
            }
        }
    }

    // Runs of zero lengths among the c lengths, as the code-length code counts them.
    template <class Visit>
    static void WalkCLengths(const std::vector<std::uint8_t>& cLen, Visit visit)
    {
        // Trailing zeros are not visited. visit gets a length and 0 for a used symbol, or 0 and
        // the run's size for unused ones.
        int n = kNC;
        while (n > 0 && cLen[static_cast<std::size_t>(n - 1)] == 0)
            --n;
        int i = 0;
        while (i < n) {
            const int k = cLen[static_cast<std::size_t>(i++)];
            if (k == 0) {
                int count = 1;
                while (i < n && cLen[static_cast<std::size_t>(i)] == 0) {
                    ++i;
                    ++count;
                }
                visit(0, count);
            } else {
                visit(k, 0);
            }
        }
    }

    void SendBlock()
    {
        if (codes.empty())
            return;
        std::vector<std::uint32_t> cFreq(kNC, 0), pFreq(kNP, 0);
        for (const auto& code : codes) {
            cFreq[code.c]++;
            if (code.c >= 256)
                pFreq[static_cast<std::size_t>(PositionBits(code.p))]++;
        }
        std::vector<std::uint8_t> cLen, pLen, tLen;
        std::vector<std::uint16_t> cCode, pCode, tCode;
        MakeLengths(cFreq, cLen);
        MakeCodes(cLen, cCode);
        MakeLengths(pFreq, pLen);
        MakeCodes(pLen, pCode);

        PutBits(16, static_cast<std::uint32_t>(codes.size()));
        int cUsed = 0;
        const int cOnly = OnlySymbol(cFreq, cUsed);
        if (cUsed > 1) {
            std::vector<std::uint32_t> tFreq(kNT, 0);
            // Must split runs exactly as the writing walk below does, or a symbol could be written
            // that has no code. A run of 19 goes as 1 + 18, because symbol 1 holds 3 to 18 and
            // symbol 2 starts at 20.
            WalkCLengths(cLen, [&](int k, int count) {
                if (k)
                    tFreq[static_cast<std::size_t>(k + 2)]++;
                else if (count <= 2)
                    tFreq[0] += static_cast<std::uint32_t>(count);
                else if (count <= 18)
                    tFreq[1]++;
                else if (count == 19) {
                    tFreq[0]++;
                    tFreq[1]++;
                } else
                    tFreq[2]++;
            });
            MakeLengths(tFreq, tLen);
            MakeCodes(tLen, tCode);
            int tUsed = 0;
            const int tOnly = OnlySymbol(tFreq, tUsed);
            // A single symbol is possible: 256 literals equally often all get length 8, so only
            // symbol 10 is used. It is sent as a count of 0 and the symbol itself, and putT then
            // adds no bits.
            if (tUsed > 1) {
                WritePtLen(tLen, kTBit, 3);
            } else {
                PutBits(kTBit, 0);
                PutBits(kTBit, static_cast<std::uint32_t>(tOnly));
            }
            auto putT = [&](int symbol) { PutBits(tLen[static_cast<std::size_t>(symbol)], tCode[static_cast<std::size_t>(symbol)]); };
            int n = kNC;
            while (n > 0 && cLen[static_cast<std::size_t>(n - 1)] == 0)
                --n;
            PutBits(kCBit, static_cast<std::uint32_t>(n));
            WalkCLengths(cLen, [&](int k, int count) {
                if (k) {
                    putT(k + 2);
                } else if (count <= 2) {
                    for (int j = 0; j < count; ++j)
                        putT(0);
                } else if (count <= 18) {
                    putT(1);
                    PutBits(4, static_cast<std::uint32_t>(count - 3));
                } else if (count == 19) {
                    putT(0);
                    putT(1);
                    PutBits(4, 15);
                } else {
                    putT(2);
                    PutBits(kCBit, static_cast<std::uint32_t>(count - 20));
                }
            });
        } else {
            // The block repeats one symbol, which is named here once; its codes below then take no
            // bits.
            PutBits(kTBit, 0);
            PutBits(kTBit, 0);
            PutBits(kCBit, 0);
            PutBits(kCBit, static_cast<std::uint32_t>(cOnly));
        }
        int pUsed = 0;
        // A block of literals uses no position symbol; pOnly is then 0 and two zero fields are
        // written.
        const int pOnly = OnlySymbol(pFreq, pUsed);
        if (pUsed > 1) {
            WritePtLen(pLen, kPBit, -1);
        } else {
            PutBits(kPBit, 0);
            PutBits(kPBit, static_cast<std::uint32_t>(pOnly));
        }
        for (const auto& code : codes) {
            PutBits(cLen[code.c], cCode[code.c]);
            if (code.c >= 256) {
                // The symbol gives the bit count, which implies the leading one. Distance 6 is p =
                // 5, so c = 3 and the low two bits, 01, follow.
                const int c = PositionBits(code.p);
                PutBits(pLen[static_cast<std::size_t>(c)], pCode[static_cast<std::size_t>(c)]);
                if (c > 1)
                    PutBits(c - 1, code.p & ((1u << (c - 1)) - 1));
            }
        }
        codes.clear();
    }
};

Lh5Encoder::Lh5Encoder(Sink sink) : s_(std::make_unique<State>(std::move(sink))) {}

Lh5Encoder::~Lh5Encoder() = default;

bool Lh5Encoder::Put(const std::uint8_t* data, std::size_t size)
{
    s_->buffer.insert(s_->buffer.end(), data, data + size);
    // Keep a whole longest match ahead of the coder until the input ends.
    if (s_->buffer.size() > static_cast<std::size_t>(kMaxMatch))
        s_->CodeUpTo(s_->buffer.size() - kMaxMatch);
    s_->Compact();
    return !s_->failed;
}

// The tail must be coded before SendBlock counts the symbols, and the padding must follow the last
// block. With no input at all, nothing reaches the sink.
bool Lh5Encoder::Finish()
{
    s_->CodeUpTo(s_->buffer.size());
    s_->SendBlock();
    s_->FlushBits();
    return !s_->failed;
}

std::uint64_t Lh5Encoder::Written() const { return s_->written + s_->out.size(); }

// Passing the result for one piece as crc for the next gives the CRC of the whole; an empty piece
// returns crc unchanged.
std::uint16_t Crc16(std::uint16_t crc, const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

} // namespace platform::lha
