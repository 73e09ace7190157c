// Make and null move with the search's prefetches.
#include "core/makemove_body.h"
#include "search/search.h"

template void MakeMove<White, SearchPrefetch>(int);
template void MakeMove<Black, SearchPrefetch>(int);
template void MakeNullMove<SearchPrefetch>();
