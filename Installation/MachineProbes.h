// Tests of the computer that the machine probes make before the installation is planned.
#pragma once

// True on a Server Core installation of Windows (without the graphical shell).
bool IsServerCore();
