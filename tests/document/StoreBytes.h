#pragma once
// Every record of a store as a file of fixed records holds it: two stores
// read alike when these bytes are the same.
#include <string>

#include "document/LineStore.h"

namespace kextest {

inline std::string StoreBytes(const kex::LineStore& store) {
  std::string bytes(static_cast<size_t>(store.RecordCount()) * kex::kRecordLength, ' ');
  for (int32_t r = 1; r <= store.RecordCount(); ++r) {
    const kex::WorkRecord rec = store.Record(r);
    kex::FormatWorkRecord(bytes.data() + static_cast<size_t>(r - 1) * kex::kRecordLength, rec.registro,
                          rec.HeaderStart, rec.FooterStart, rec.Continue);
  }
  return bytes;
}

}  // namespace kextest
