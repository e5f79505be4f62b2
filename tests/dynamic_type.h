// The dynamic type of the object a call returns, for comparing with typeid(T):
// typeid of a dereferenced call would evaluate the call inside typeid.
#pragma once

#include <typeinfo>

template <class T>
const std::type_info& DynamicType(const T* Object) {
    return typeid(*Object);
}
