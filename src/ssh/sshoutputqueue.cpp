#include "sshoutputqueue.h"

#include <cstring>

namespace {

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the UTF-8 sequence a lead byte announces; 0 for a continuation or
// an invalid byte, which is passed on as it is.
std::size_t sequenceLength(unsigned char c)
{
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        return 2;
    if ((c & 0xF0) == 0xE0)
        return 3;
    if ((c & 0xF8) == 0xF0)
        return 4;
    return 0;
}

// Index where a trailing, still incomplete character starts; size when the
// text ends on a character boundary.
std::size_t incompleteTail(const char *s, std::size_t n)
{
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = static_cast<unsigned char>(s[n - back]);
        if (isContinuation(c))
            continue;
        const std::size_t need = sequenceLength(c);
        return (need > back) ? n - back : n;
    }
    return n;
}

// The largest cut at or below limit that does not split a character.
std::size_t characterCut(const std::string &s, std::size_t from, std::size_t limit)
{
    std::size_t cut = from + limit;
    if (cut >= s.size())
        return s.size() - from;
    std::size_t back = 0;
    while (back < 3 && cut > from && isContinuation(static_cast<unsigned char>(s[cut]))) {
        --cut;
        ++back;
    }
    // Not valid UTF-8 anyway: cutting anywhere loses nothing more.
    if (isContinuation(static_cast<unsigned char>(s[cut])))
        cut = from + limit;
    return cut - from;
}

} // namespace

void SshOutputQueue::append(Stream stream, const char *data, std::size_t length)
{
    if (length == 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::string &carry = carry_[stream];
    if (carry.empty()) {
        // The usual case: the bytes go straight into their segment, copied
        // once; only a partial character at the end is held back.
        const std::size_t complete = incompleteTail(data, length);
        if (complete > 0)
            pushLocked(stream, data, complete);
        carry.assign(data + complete, length - complete);
        return;
    }
    carry.append(data, length);
    const std::size_t complete = incompleteTail(carry.data(), carry.size());
    if (complete == 0)
        return;
    pushLocked(stream, carry.data(), complete);
    carry.erase(0, complete);
}

void SshOutputQueue::appendEvent(const std::string &marker)
{
    if (marker.empty())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    Segment seg{Out, marker};
    seg.event = true;
    segments_.push_back(std::move(seg));
}

void SshOutputQueue::flush()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (int s = Out; s <= Err; ++s) {
        if (!carry_[s].empty()) {
            pushLocked(static_cast<Stream>(s), carry_[s].data(), carry_[s].size());
            carry_[s].clear();
        }
    }
}

void SshOutputQueue::pushLocked(Stream stream, const char *data, std::size_t length)
{
    pending_ += length;
    if (!segments_.empty() && segments_.back().stream == stream && !segments_.back().event) {
        Segment &last = segments_.back();
        // Drop what was taken already, so a stream that never pauses does
        // not keep its whole history.
        if (last.offset > 0 && last.offset >= last.bytes.size() / 2) {
            last.bytes.erase(0, last.offset);
            last.offset = 0;
        }
        last.bytes.append(data, length);
        return;
    }
    segments_.push_back(Segment{stream, std::string(data, length)});
}

std::size_t SshOutputQueue::take(char *buffer, std::size_t max)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t used = 0;
    while (!segments_.empty()) {
        Segment &seg = segments_.front();
        if (seg.event) {
            if (max - used < seg.bytes.size())
                break;
            std::memcpy(buffer + used, seg.bytes.data(), seg.bytes.size());
            used += seg.bytes.size();
            segments_.pop_front();
            continue;
        }
        if (!seg.started) {
            // A marker is only worth writing with at least one whole
            // character after it; otherwise the next chunk starts it.
            if (max - used < MarkerLength + 4 && max - used < MarkerLength + seg.bytes.size())
                break;
            std::memcpy(buffer + used, seg.stream == Out ? OutMarker : ErrMarker, MarkerLength);
            used += MarkerLength;
            seg.started = true;
        }
        const std::size_t n = characterCut(seg.bytes, seg.offset, max - used);
        std::memcpy(buffer + used, seg.bytes.data() + seg.offset, n);
        used += n;
        seg.offset += n;
        pending_ -= n;
        if (seg.offset < seg.bytes.size())
            break;
        segments_.pop_front();
    }
    return used;
}

std::size_t SshOutputQueue::pending() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

bool SshOutputQueue::empty() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return segments_.empty() && carry_[Out].empty() && carry_[Err].empty();
}

void SshOutputQueue::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    segments_.clear();
    carry_[Out].clear();
    carry_[Err].clear();
    pending_ = 0;
}
