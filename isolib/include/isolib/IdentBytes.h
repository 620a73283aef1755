#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace isolib {

// The bytes of a record's identifier. Nearly every identifier (an ISO 9660 name with its version,
// a Joliet name of up to 15 characters) fits the 30 bytes kept in place, so an image of many
// records holds no allocation per name; a longer one lives on the heap. Reads as a string_view.
class IdentBytes {
public:
    IdentBytes() = default;
    IdentBytes(std::string_view s) { assign(s.data(), s.size()); }        // NOLINT: implicit on purpose
    IdentBytes(const std::string& s) : IdentBytes(std::string_view(s)) {} // NOLINT
    IdentBytes(const char* s) : IdentBytes(std::string_view(s)) {}        // NOLINT
    IdentBytes(const IdentBytes& o) : IdentBytes(o.view()) {}
    IdentBytes(IdentBytes&& o) noexcept : size_(o.size_)
    {
        std::memcpy(raw_, o.raw_, sizeof raw_);
        o.size_ = 0;
    }
    IdentBytes& operator=(const IdentBytes& o)
    {
        if (this != &o)
            assign(o.data(), o.size());
        return *this;
    }
    IdentBytes& operator=(IdentBytes&& o) noexcept
    {
        if (this != &o) {
            release();
            std::memcpy(raw_, o.raw_, sizeof raw_);
            size_ = o.size_;
            o.size_ = 0;
        }
        return *this;
    }
    ~IdentBytes() { release(); }

    void assign(const char* p, std::size_t n)
    {
        // `p` may point into this identifier: the bytes are copied before the old ones go.
        if (n > inline_capacity) {
            char* heap = new char[n];
            std::memcpy(heap, p, n);
            release();
            std::memcpy(raw_, &heap, sizeof heap);
        } else {
            char bytes[inline_capacity];
            if (n > 0)
                std::memcpy(bytes, p, n);
            release();
            if (n > 0)
                std::memcpy(raw_, bytes, n);
        }
        size_ = uint16_t(n);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char* data() const { return on_heap() ? heap_ptr() : raw_; }
    char operator[](std::size_t i) const { return data()[i]; }
    std::string_view view() const { return {data(), size_}; }
    operator std::string_view() const { return view(); }         // NOLINT: implicit on purpose
    operator std::string() const { return std::string(view()); } // NOLINT

    friend bool operator==(const IdentBytes& a, const IdentBytes& b) { return a.view() == b.view(); }
    friend bool operator==(const IdentBytes& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const IdentBytes& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const IdentBytes& a, const char* b) { return a.view() == b; }

private:
    static constexpr std::size_t inline_capacity = 30;
    bool on_heap() const { return size_ > inline_capacity; }
    char* heap_ptr() const
    {
        char* p;
        std::memcpy(&p, raw_, sizeof p);
        return p;
    }
    void release()
    {
        if (on_heap())
            delete[] heap_ptr();
        size_ = 0;
    }

    char raw_[inline_capacity]{};
    uint16_t size_ = 0;
};

} // namespace isolib
