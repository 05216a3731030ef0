#include "PartialOrder.h"
