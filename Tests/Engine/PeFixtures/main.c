/*
 * A minimal Windows GUI program that returns 0 at once.
 */
#include <windows.h>
int WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d)
{
    (void)a;
    (void)b;
    (void)c;
    (void)d;
    return 0;
}
