// The rules of the row copy about particular fields and tables, written once for the row-by-row
// copy (TransferRun) and every batch path (BatchPlan), so the two can never disagree:
//  - a destination field is written only when its "isautoincrement" property is a real false
//    (true, null or anything else leaves it to the destination);
//  - a null "CABIMPORTE" (any letter case) is written as 0;
//  - "V_MV_STOCK", "V_MV_CPTE" and "MV_ASIENTOS" are read from the start date on;
//  - a duplicate row of "MA_CUENTAS" or "MA_CUENTASADIC" updates the existing destination row.
// Table and field names compare without regard to letter case.
#pragma once

#include "dbaccess/Value.h"

#include <QString>

#include <string>

namespace transfer::fieldRules {

// The destination field property that marks an auto-increment field.
inline const std::string kAutoIncrementProperty = "isautoincrement";

// Whether a destination field whose "isautoincrement" property reads `autoIncrement` is written.
bool writesField(const dbaccess::Value& autoIncrement);

// Whether a null source value of `field` is written as 0, and that 0.
bool zeroWhenNull(const QString& field);
const dbaccess::Value& zero();

// The tables read only from the start date on ("SELECT … WHERE FECHA >= …").
bool isDatedTable(const QString& table);

// The tables whose duplicate rows update the existing destination row.
bool updatesExistingRow(const QString& table);

}  // namespace transfer::fieldRules
