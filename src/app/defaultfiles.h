#pragma once

namespace pbx {

// Puts the sounds, the print template and the database creation script
// "dbsql.bpl" the program ships into the program folder where they are
// missing; files already there (an operator's own sounds or template) are
// left alone.
void installDefaultFiles();

} // namespace pbx
