#pragma once
// A payload of any type carried through a signal as a shared message.
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace zel {

class AnyMessage {
public:
    class BaseHolder {
    public:
        virtual ~BaseHolder() = default;
        virtual const std::type_info& type() const = 0;
    };

    template <class T>
    class Holder : public BaseHolder {
    public:
        explicit Holder(T v) : value(std::move(v)) {}
        const std::type_info& type() const override { return typeid(T); }
        T value;
    };

    AnyMessage() = default;
    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, AnyMessage>>>
    explicit AnyMessage(T&& v) : holder_(std::make_shared<Holder<std::decay_t<T>>>(std::forward<T>(v))) {}

    bool empty() const { return !holder_; }
    const std::type_info& type() const { return holder_ ? holder_->type() : typeid(void); }

    // The payload; std::runtime_error "Bad any cast" when it is not a T.
    template <class T>
    T& cast() {
        if (!holder_ || holder_->type() != typeid(T)) throw std::runtime_error("Bad any cast");
        return static_cast<Holder<T>*>(holder_.get())->value;
    }
    template <class T>
    const T& cast() const {
        return const_cast<AnyMessage*>(this)->cast<T>();
    }

private:
    std::shared_ptr<BaseHolder> holder_;
};

}  // namespace zel
