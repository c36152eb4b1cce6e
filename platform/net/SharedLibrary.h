#pragma once
// A shared library opened by name when first needed and kept open for the
// life of the process, as a linked one would be; its functions are looked up
// into typed slots.
#include <dlfcn.h>

#include <string>

namespace kex {

class SharedLibrary {
 public:
  explicit SharedLibrary(const char* name) : name_(name), handle_(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_) return;
    const char* error = ::dlerror();
    error_ = "cannot be loaded (" + std::string(error ? error : name) + ")";
  }
  // Fills `slot` with the function `symbol`; false, with the first missing
  // one named in Error(), when the library lacks it.
  template <typename F>
  bool Find(const char* symbol, F& slot) {
    slot = handle_ ? reinterpret_cast<F>(::dlsym(handle_, symbol)) : nullptr;
    if (!slot && error_.empty()) error_ = "lacks " + std::string(symbol);
    return slot != nullptr;
  }
  // What went wrong, after the library's name; empty while nothing did.
  std::string Error() const { return error_.empty() ? std::string() : name_ + " " + error_; }

 private:
  std::string name_;
  void* handle_;
  std::string error_;
};

}  // namespace kex
