// The per-process half of a stand-in library: the handles this process opened and the rule of one
// call at a time. Everything else of a token is read from the store and written back per call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sim/token_store.h"

namespace sim {

// What every handle keeps: its token, and how often that token had been plugged in when the
// handle was opened (an unplug kills the handle for good).
struct HandleBinding {
    std::string token;
    std::uint32_t plugCount = 0;
};

// Handle is a HandleBinding or derives from one. fromStore maps a store status to the library's
// result, kOk to 0; badHandle is the library's answer for a handle it does not know.
template <typename Handle>
class StandIn {
public:
    using FromStore = std::int32_t (*)(StoreStatus);
    StandIn(FromStore fromStore, std::int32_t badHandle)
        : fromStore_(fromStore), badHandle_(badHandle) {}

    // f() under the call mutex; an exception becomes the store-error result.
    template <typename F>
    std::int32_t Serialized(F f) {
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            return f();
        } catch (...) {
            return fromStore_(StoreStatus::kIoError);
        }
    }

    // f(handle state, token) for a known handle whose token is still plugged in, with the store
    // held; the token is written back afterwards. f's non-zero result wins over the write's.
    template <typename F>
    std::int32_t WithToken(std::uintptr_t handle, F f) {
        return Serialized([&]() -> std::int32_t {
            auto it = handles_.find(handle);
            if (it == handles_.end()) return badHandle_;
            TokenStore store;
            std::unique_ptr<Token> token;
            const StoreStatus status =
                store.OpenPlugged(it->second.token, it->second.plugCount, &token);
            if (status != StoreStatus::kOk) return fromStore_(status);
            const std::int32_t result = f(it->second, *token);
            const std::int32_t saved = fromStore_(token->Commit());
            return result != 0 ? result : saved;
        });
    }

    // Registers a new handle for token (call inside Serialized, with the store held).
    std::uintptr_t Add(const TokenStore& store, const Token& token) {
        std::uintptr_t value = store.NextHandle();
        while (handles_.count(value)) value = store.NextHandle();
        Handle& h = handles_[value];
        h.token = token.name();
        h.plugCount = token.info().plugCount;
        return value;
    }

    // The state of an open handle (inside Serialized); null when it is not open.
    Handle* Find(std::uintptr_t handle) {
        auto it = handles_.find(handle);
        return it == handles_.end() ? nullptr : &it->second;
    }

    // Forgets a handle (inside Serialized); false when it was not open.
    bool Remove(std::uintptr_t handle) { return handles_.erase(handle) != 0; }

    std::int32_t FromStoreStatus(StoreStatus s) const { return fromStore_(s); }

private:
    std::mutex mutex_;
    std::map<std::uintptr_t, Handle> handles_;
    FromStore fromStore_;
    std::int32_t badHandle_;
};

}  // namespace sim
