#include "SWFParser.h"
