// The lower library of the include fixture.
#pragma once

int low(int n);
