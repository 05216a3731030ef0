#include "Coda1.h"
