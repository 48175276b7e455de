// Two instances of one body, which multiply by 2 * FACTOR and by 3 * FACTOR.
#define MULTIPLE 2
#include "ScaleBody.clh"
#undef MULTIPLE
#define MULTIPLE 3
#include "ScaleBody.clh"
