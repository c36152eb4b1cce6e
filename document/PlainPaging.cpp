/*
 * Keeps pagination's shortcuts on while KEX_PLAIN_PAGING is unset, empty or begins with 0.
 */
#include "document/PlainPaging.h"

#include <cstdlib>

namespace kex {

bool PagingShortcuts() {
  static const bool on = [] {
    const char* plain = std::getenv("KEX_PLAIN_PAGING");
    return !plain || !*plain || *plain == '0';
  }();
  return on;
}

}  // namespace kex
