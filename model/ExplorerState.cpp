#include "ExplorerState.h"
