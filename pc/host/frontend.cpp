// Front ends share this interface; nothing to define yet.
#include "pc/host/frontend.h"
