#include "search/history.h"

u16 History[16][64];
