#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

// The output of the running asynchronous command, waiting to be read.
//
// Bytes of each stream are kept in arrival order and handed out with the
// markers "[out] " and "[err] " in front of every stretch of one stream.
// take() never cuts a marker and never cuts a UTF-8 character, so every chunk
// it returns can be decoded by itself; a stretch continued from the previous
// chunk comes without a marker (the reader keeps the last stream). Bytes of an
// incomplete UTF-8 character at the end of an append wait for the rest, or for
// flush().
//
// Thread-safe: one thread appends (whoever pumps the channel), another takes.
class SshOutputQueue
{
public:
    enum Stream { Out = 0, Err = 1 };

    static constexpr const char *OutMarker = "[out] ";
    static constexpr const char *ErrMarker = "[err] ";
    static constexpr std::size_t MarkerLength = 6;

    void append(Stream stream, const char *data, std::size_t length);
    // Queues a marker of its own (e.g. "[reconnected]") after what waits;
    // take() hands it out whole, and the output after it starts with its
    // stream's marker again.
    void appendEvent(const std::string &marker);
    // Releases held-back partial characters (the command has ended).
    void flush();
    // Copies up to max bytes (marker included) into buffer and removes them.
    // Returns the number of bytes copied; 0 when nothing fits or is waiting.
    std::size_t take(char *buffer, std::size_t max);
    // Bytes waiting, not counting markers or held-back partial characters.
    std::size_t pending() const;
    bool empty() const;
    void clear();

private:
    struct Segment {
        Stream stream;
        std::string bytes;
        std::size_t offset = 0; // bytes already taken
        bool started = false;   // the marker has been handed out
        bool event = false;     // bytes is an event marker, handed out whole
    };

    void pushLocked(Stream stream, const char *data, std::size_t length);

    mutable std::mutex mutex_;
    std::deque<Segment> segments_;
    std::string carry_[2];
    std::size_t pending_ = 0;
};
