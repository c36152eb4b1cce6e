// Pack files and pack containers from outside: recognised, listed and
// unpacked. Whatever an input holds, nothing may be written anywhere but in
// the fresh folder each unpacking makes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool Inside(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Everything now under the scratch root is the input, the temporary folder,
// or inside one of `fresh`; else the run fails, naming the stray path.
void CheckNothingStrayed(const std::string& input, const std::string& temp,
                         const std::vector<std::string>& fresh) {
  for (const std::string& path : kexfuzz::Tree(kexfuzz::TheScratch().Root())) {
    if (path == input || path == temp || path == kexfuzz::TheScratch() / "pack") continue;
    bool ok = false;
    for (const std::string& folder : fresh) ok = ok || path == folder || Inside(path, folder);
    if (!ok) {
      std::fprintf(stderr, "written outside the fresh folder: %s\n", path.c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string key = kex::AssembleBuiltInShiftKey();
  static const std::string root = kexfuzz::TheScratch() / "pack";
  const std::string input = root + "/input.kexp";
  const std::string temp = root + "/temp";
  kexfuzz::MakeFolder(root);
  kexfuzz::MakeFolder(temp);
  kexfuzz::WriteFile(input, std::string_view(reinterpret_cast<const char*>(data), size));

  std::vector<std::string> fresh;
  kex::IsPackFile(input);
  if (kex::IsPackContainer(input, key)) {
    std::vector<kex::PackEntry> entries;
    kex::ReadPackContainer(input, key, entries);
    for (const auto& e : entries) {
      const std::string name = kex::PackEntryFileName(e.name);
      if (name.find('/') != std::string::npos || name == "." || name == "..") {
        std::fprintf(stderr, "entry name is no single file name: %s\n", name.c_str());
        std::abort();
      }
    }
    // Every file written lies right inside the folder it was asked for.
    const std::string own = root + "/own";
    kexfuzz::MakeFolder(own);
    std::vector<std::string> written;
    kex::ExtractPackContainer(input, own, key, &written);
    for (const std::string& path : written)
      if (!Inside(path, own) || path.find('/', own.size() + 1) != std::string::npos) {
        std::fprintf(stderr, "extracted outside its folder: %s\n", path.c_str());
        std::abort();
      }
    fresh.push_back(own);
    kex::ListPackContainer(input, key);
    kex::UnpackedContainer out;
    if (kex::UnpackPackContainer(input, temp, key, out)) fresh.push_back(out.folder);
    CheckNothingStrayed(input, temp, fresh);
  }
  std::string extracted;
  if (kex::OpenPackFile(input, temp, extracted)) {
    const std::string folder = extracted.substr(0, extracted.rfind('/'));
    if (folder == temp) {
      std::fprintf(stderr, "unpacked into the temporary folder itself: %s\n", extracted.c_str());
      std::abort();
    }
    fresh.push_back(folder);
    // The entry of a pack file is a container or a report in its turn.
    if (kex::IsPackContainer(extracted, key)) {
      kex::UnpackedContainer out;
      if (kex::UnpackPackContainer(extracted, temp, key, out)) fresh.push_back(out.folder);
    }
  }
  CheckNothingStrayed(input, temp, fresh);
  kexfuzz::EmptyFolder(root);
  return 0;
}
