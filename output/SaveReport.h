#pragma once
// Saving the shown report under another name: as a pack with its marks,
// pictures and sounds; as a plain copy safe to keep; or as a picture of the
// page. The save dialog's filter index chooses the kind; the dialog calls
// MaySave before it opens and SaveReportAs with the name chosen.
#include <string>

#include "output/OutputContext.h"

namespace kex {

enum class SaveKind { Pack = 1, PlainCopy = 2, Picture = 3 };

// The name the save dialog starts with; a name left so means no choice.
constexpr const char* kSaveDialogDefaultName = "*.kex";

// The name a save dialog proposes for the report at `address` (a path or a
// web address): its file name under `extension`; empty when the address
// names no file.
std::string ProposedSaveName(const std::string& address, const std::string& extension);

// Where a save dialog for the report at `address` opens and the name it
// offers: the report's base name under `extension` in the report's own
// folder; for a web report (or an address naming no file), or a folder that
// takes no new file, in `otherFolder`, the user's documents or home.
struct SaveOffer {
  std::string Folder;
  std::string FileName;
};
SaveOffer OfferToSave(const std::string& address, const std::string& extension, const std::string& otherFolder);

// A report is shown and the report permits saving (else the refusal box).
bool MaySave(OutputContext& ctx);

// Saves as `kind` to `path`: the question before replacing a file, the
// status text while saving, one error box (language text 170) on failure,
// after which nothing is left at `path` but what was there before.
OutputStatus SaveReportAs(OutputContext& ctx, const std::string& path, SaveKind kind);

// The plain copy: the report file's lines, with the column variables of the
// settings block written with their current values ("$COL=" and the value;
// a line naming no variable of the table stays as it is)
// and DELETE_AFTER settings made comments ("#" in front), so the copy is not
// deleted after it is viewed. The loaded copy names no conversion table once
// its table is applied, so its text is not converted again. Lines after the
// first section marker are copied as they stand.
bool WritePlainCopy(InterpreterContext& ctx, const std::string& reportFile, const std::string& target,
                    const SourceFiles& sources, std::string& error);

}  // namespace kex
