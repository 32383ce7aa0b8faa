// The front end interface is header-only; this unit keeps the header compiled on its own.
#include "pc/host/frontend.h"
