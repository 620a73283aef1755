#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace isolib {

// A vector that costs one pointer until something is put into it. Every directory record has a
// list of children and one of Rock Ridge children, but only folders fill them, and an image of
// 200,000 files would otherwise carry 200,000 pairs of empty vectors.
template <class T>
class LazyVector {
public:
    using Vector = std::vector<T>;
    using value_type = T;
    using iterator = typename Vector::iterator;
    using const_iterator = typename Vector::const_iterator;

    LazyVector() = default;
    // Takes over a filled vector; an empty one costs nothing.
    LazyVector(Vector v) // NOLINT: stands in for the vector it holds
    {
        if (!v.empty())
            v_ = std::make_unique<Vector>(std::move(v));
    }
    LazyVector(const LazyVector& other) : LazyVector(Vector(other.get())) {}
    LazyVector(LazyVector&&) noexcept = default;
    LazyVector& operator=(const LazyVector& other)
    {
        if (this != &other)
            *this = LazyVector(other);
        return *this;
    }
    LazyVector& operator=(LazyVector&&) noexcept = default;

    bool empty() const { return !v_ || v_->empty(); }
    std::size_t size() const { return v_ ? v_->size() : 0; }
    iterator begin() { return vec().begin(); }
    iterator end() { return vec().end(); }
    const_iterator begin() const { return get().begin(); }
    const_iterator end() const { return get().end(); }
    T& operator[](std::size_t i) { return (*v_)[i]; }
    const T& operator[](std::size_t i) const { return (*v_)[i]; }
    T& at(std::size_t i) { return vec().at(i); }
    const T& at(std::size_t i) const { return get().at(i); }
    T& front() { return v_->front(); }
    const T& front() const { return v_->front(); }
    T& back() { return v_->back(); }
    const T& back() const { return v_->back(); }

    void reserve(std::size_t n)
    {
        if (n > 0)
            filled().reserve(n);
    }
    void push_back(T value) { filled().push_back(std::move(value)); }
    // `pos` from begin() or end() of an unfilled list is that of the shared empty vector: the
    // first insertion then goes to the front of a fresh one.
    iterator insert(const_iterator pos, T value)
    {
        if (!v_) {
            filled().push_back(std::move(value));
            return v_->begin();
        }
        return v_->insert(pos, std::move(value));
    }
    iterator erase(const_iterator pos) { return v_->erase(pos); }
    iterator erase(const_iterator first, const_iterator last) { return v_ ? v_->erase(first, last) : vec().end(); }
    void clear() { v_.reset(); }

    operator const Vector&() const { return get(); } // NOLINT: reads as the vector it stands for

    friend bool operator==(const LazyVector& a, const LazyVector& b) { return a.get() == b.get(); }

private:
    static Vector& none()
    {
        static Vector empty; // never filled: mutating calls fill a list of their own first
        return empty;
    }
    const Vector& get() const { return v_ ? *v_ : none(); }
    Vector& vec() { return v_ ? *v_ : none(); }
    Vector& filled()
    {
        if (!v_)
            v_ = std::make_unique<Vector>();
        return *v_;
    }

    std::unique_ptr<Vector> v_;
};

} // namespace isolib
