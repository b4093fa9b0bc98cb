// The library's instance of the schema declarations. Compiled without top-level reordering, so
// that the objects lie in memory in declaration order, as a reader of the loaded library walks them.
#include "schema/ProductSchema.h"
