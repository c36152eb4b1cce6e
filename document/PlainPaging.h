#pragma once
// Pagination's shortcuts against its plain walk. With KEX_PLAIN_PAGING set
// in the environment, no page is taken from an alike one, no look or
// measure is kept from the last page, no bound spares a page its drawing
// aside, every line is read as a record, and a look-up in the line store
// goes on only from the line it stands at or the mark before: tests weigh
// the shortcuts against it. Read once.
namespace kex {

bool PagingShortcuts();

}  // namespace kex
