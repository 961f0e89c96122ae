// A batch that skips its duplicates inside one statement, on a server that names the rows it wrote
// only by their keys: the server matches the keys written with the batch's rows and gives back
// their places in the batch as a list ("0,3,4"). Every written row meets its own key, so the lists
// name as many places as rows were written exactly when no other row of the batch shares a key
// with a written row; then the places named are the rows written, and the rest were skipped. Where
// they name more (two rows with one key: the second skipped for the first, or the first skipped on
// another unique key and the second written), which of them was written cannot be told.
#pragma once

#include <string_view>
#include <vector>

namespace dbaccess {

// Fills `skipped` (already sized to the batch's rows) from one list: 0 for a row the list names, 1
// for every other. False, `skipped` then meaning nothing, when the list is not `written` distinct
// places of the batch.
bool readWrittenPlaces(std::string_view places, long written, std::vector<char>& skipped);

// The same for lists that come one piece at a time: `skipped` starts all 1, each piece marks its
// places 0 and adds to `named` the places it names. False when a piece is not a list of places of
// the batch or names one already named; the caller then compares `named` with the rows written.
bool markWrittenPlaces(std::string_view places, std::vector<char>& skipped, long& named);

}  // namespace dbaccess
