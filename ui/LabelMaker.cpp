#include "LabelMaker.h"
