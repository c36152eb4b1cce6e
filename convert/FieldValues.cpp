/*
 * Cuts the line into open text and placed values, splits the open text again for each field name
 * in turn, then joins the pieces.
 */
#include "convert/FieldValues.h"

#include <algorithm>

#include "common/TextFile.h"

namespace kex {

std::string PutFieldValues(const std::string& line, const std::vector<std::string>& fieldNames,
                           const std::vector<std::string>& values) {
  struct Piece {
    std::string text;
    bool value;  // put in: not searched again
  };
  std::vector<Piece> pieces{{line, false}}, next;
  const size_t count = std::min(fieldNames.size(), values.size());
  // Order matters: with names @A then @AB, the text "@AB" becomes the first value followed by "B",
  // and the second name finds nothing.
  for (size_t k = 0; k < count; ++k) {
    const std::string name = Upper(fieldNames[k]);
    if (name.empty()) continue;
    next.clear();
    for (auto& piece : pieces) {
      if (piece.value) {
        next.push_back(std::move(piece));
        continue;
      }
      // Positions found in this copy cut the original text, so Upper must keep the length
      // unchanged.
      const std::string upper = Upper(piece.text);
      size_t start = 0, hit;
      while ((hit = upper.find(name, start)) != std::string::npos) {
        if (hit > start) next.push_back({piece.text.substr(start, hit - start), false});
        next.push_back({values[k], true});
        start = hit + name.size();
      }
      if (start < piece.text.size()) next.push_back({piece.text.substr(start), false});
    }
    pieces.swap(next);
  }
  std::string out;
  for (const auto& piece : pieces) out += piece.text;
  return out;
}

}  // namespace kex
