/*
 * Keeps a set of enumeration values as the bits of one 64-bit word, bit n standing for the
 * enumerator numbered n, so two sets are equal when their words are; Include and Exclude return
 * the set so calls can chain.
 */
#pragma once
// A small set of enumeration values, as the platform's option sets
// ([loCaseInsensitive, loPartialKey]) are written.
#include <cstdint>
#include <initializer_list>

template <class E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items)
    {
        for (E e : items)
            bits_ |= Bit(e);
    }
    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TSet &Include(E e)
    {
        bits_ |= Bit(e);
        return *this;
    }
    constexpr TSet &Exclude(E e)
    {
        bits_ &= ~Bit(e);
        return *this;
    }
    constexpr bool operator==(const TSet &) const = default;

private:
    // Enumerators must number below 64 to fit the word.
    static constexpr uint64_t Bit(E e) { return uint64_t(1) << static_cast<unsigned>(e); }
    uint64_t bits_ = 0;
};
