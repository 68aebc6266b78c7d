#pragma once
// The class library's containers. RVList<T> owns heap elements that it makes,
// copies and destroys itself, with its own lock around every change.
#include "rvl/rvsys.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

template <class T>
class RVList {
public:
    enum : int { Step = 1024 };

    explicit RVList(int capacity = 0)
    {
        RVAutoLock guard(lock_);
        Resize(capacity < 0 ? 0 : capacity);
    }
    RVList(const RVList& other) : RVList(0) { Assign(other); }
    ~RVList() { Clear(0); }
    RVList& operator=(const RVList& other)
    {
        Assign(other);
        return *this;
    }

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    T* Item(int i) const { return i >= 0 && i < count_ ? slots_[i].get() : nullptr; }
    T* operator[](int i) const { return Item(i); }

    // With auto-grow on, appends default elements until index i exists.
    T* Get(int i)
    {
        if (autoGrow_ && i >= 0)
            while (count_ <= i)
                if (Add() == nullptr)
                    break;
        return Item(i);
    }

    // Appends a new default element; null when the slot array cannot grow.
    T* Add()
    {
        RVAutoLock guard(lock_);
        // Growth adds exactly one step to whatever capacity the list has.
        if (count_ >= capacity_ && (capacity_ > INT_MAX - Step || !Resize(capacity_ + Step)))
            return nullptr;
        T* element = new (std::nothrow) T();
        if (element == nullptr)
            return nullptr;
        slots_[count_++].reset(element);
        return element;
    }

    T* AddCopy(const T& element)
    {
        RVAutoLock guard(lock_);
        T* added = Add();
        if (added != nullptr)
            *added = element;
        return added;
    }

    RVList& Append(const T& element)
    {
        AddCopy(element);
        return *this;
    }

    // An index below 0 or above the count appends.
    T* Insert(int i)
    {
        RVAutoLock guard(lock_);
        if (i < 0 || i > count_)
            i = count_;
        T* added = Add();
        if (added != nullptr)
            Move(count_ - 1, i);
        return added;
    }

    T* InsertCopy(int i, const T& element)
    {
        RVAutoLock guard(lock_);
        if (i < 0 || i > count_)
            i = count_;
        T* added = AddCopy(element);
        if (added != nullptr)
            Move(count_ - 1, i);
        return added;
    }

    bool Delete(int i)
    {
        RVAutoLock guard(lock_);
        if (i < 0 || i >= count_)
            return false;
        RVDeleteSlot(slots_, count_--, i);
        return true;
    }

    // Takes the element at from out and puts it at to; those between shift by one.
    bool Move(int from, int to)
    {
        RVAutoLock guard(lock_);
        if (from < 0 || from >= count_ || to < 0 || to >= count_)
            return false;
        if (from < to)
            std::rotate(slots_.get() + from, slots_.get() + from + 1, slots_.get() + to + 1);
        else if (from > to)
            std::rotate(slots_.get() + to, slots_.get() + from, slots_.get() + from + 1);
        return true;
    }

    bool Swap(int i, int j)
    {
        RVAutoLock guard(lock_);
        if (i < 0 || i >= count_ || j < 0 || j >= count_)
            return false;
        std::swap(slots_[i], slots_[j]);
        return true;
    }

    void Clear(int capacity = 0)
    {
        RVAutoLock guard(lock_);
        while (count_ > 0)
            slots_[--count_].reset();
        SetCapacity(capacity);
    }

    // Rounds n up to a multiple of 1024; elements past it are destroyed, last first.
    int SetCapacity(int n)
    {
        RVAutoLock guard(lock_);
        long long rounded = (static_cast<long long>(n) + (Step - 1)) & ~static_cast<long long>(Step - 1);
        if (rounded < 0)
            rounded = 0;
        if (rounded > INT_MAX)
            return capacity_;
        Resize(static_cast<int>(rounded));
        return capacity_;
    }

    bool SetAutoGrow(bool on)
    {
        const bool previous = autoGrow_;
        autoGrow_ = on;
        return previous;
    }
    bool AutoGrow() const { return autoGrow_; }

    RVList& Assign(const RVList& other)
    {
        if (&other == this)
            return *this;
        RVAutoLock guard(lock_);
        Clear(0);
        SetCapacity(other.capacity_);
        autoGrow_ = other.autoGrow_;
        for (int i = 0; i < other.count_; ++i)
            if (AddCopy(*other.slots_[i]) == nullptr)
                break;
        return *this;
    }

protected:
    // Sets the slot array to exactly n slots; false (nothing changed) when it
    // cannot be allocated.
    bool Resize(int n)
    {
        while (count_ > n)
            slots_[--count_].reset();
        if (n == capacity_)
            return true;
        if (n == 0) {
            slots_.reset();
            capacity_ = 0;
            return true;
        }
        if (!RVResizeSlots(slots_, count_, n))
            return false;
        capacity_ = n;
        return true;
    }

    RVCriticalSection lock_;
    int capacity_ = 0;
    int count_ = 0;
    std::unique_ptr<std::unique_ptr<T>[]> slots_;
    bool autoGrow_ = false;
};

// The standard vector and ordered map under the library's names.
template <class T>
class RVVector : public std::vector<T> {
public:
    using std::vector<T>::vector;
};

template <class K, class V>
class RVMap : public std::map<K, V> {
public:
    using std::map<K, V>::map;
};

// A fixed-size heap array with a lock; users read and write the elements directly.
template <class T>
class RVBuffer : public RVCriticalSection {
public:
    // count elements left as they come (none for 0).
    explicit RVBuffer(int count)
    {
        RVAutoLock guard(*this);
        if (count > 0) {
            data_.reset(new (std::nothrow) T[count]);
            count_ = data_ ? count : 0;
        }
    }
    // count elements, each set to fill.
    RVBuffer(int count, const T& fill) : RVBuffer(count) { std::fill_n(data_.get(), count_, fill); }
    ~RVBuffer()
    {
        RVAutoLock guard(*this);
        data_.reset();
    }

    T* Data() const { return data_.get(); }
    int Count() const { return count_; }
    T& operator[](int i) const { return data_[i]; }

private:
    std::unique_ptr<T[]> data_;
    int count_ = 0;
};
