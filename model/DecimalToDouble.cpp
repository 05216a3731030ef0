#include "DecimalToDouble.h"
