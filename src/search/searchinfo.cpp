/*
 * Defines the one search state shared through si.
 */
#include "search/searchinfo.h"

// Static storage: counts and tables begin at zero.
search_info_t si_;
