#include "RankEditor.h"
