/* Prints the icons of a program file as Windows finds them: how many
 * ExtractIconEx sees (Explorer's file icon), and for each size the resource
 * IDI_APPLICATION (the saver's window class icon) gives, its bitmap size
 * and whether its middle is opaque and its corner clear. Exit code 1 when
 * there is none. */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    const UINT count = ExtractIconExA(argv[1], -1, NULL, NULL, 0);
    printf("icons=%u\n", count);
    HMODULE module = LoadLibraryExA(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (module == NULL) {
        fprintf(stderr, "%s: cannot be read (error %lu)\n", argv[1], (unsigned long)GetLastError());
        return 1;
    }
    int found = 0;
    const int sizes[] = {16, 32, 48};
    for (int i = 0; i < 3; ++i) {
        const int size = sizes[i];
        HICON icon = (HICON)LoadImageA(module, MAKEINTRESOURCEA(32512), IMAGE_ICON, size, size, 0);
        ICONINFO info;
        BITMAP bitmap;
        if (icon == NULL || !GetIconInfo(icon, &info) || info.hbmColor == NULL ||
            !GetObjectA(info.hbmColor, sizeof bitmap, &bitmap)) {
            printf("icon%d=none\n", size);
            continue;
        }
        BITMAPINFO header = {0};
        header.bmiHeader.biSize = sizeof header.bmiHeader;
        header.bmiHeader.biWidth = bitmap.bmWidth;
        header.bmiHeader.biHeight = -bitmap.bmHeight;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        header.bmiHeader.biCompression = BI_RGB;
        static DWORD pixels[256 * 256];
        HDC screen = GetDC(NULL);
        const int rows = bitmap.bmWidth <= 256 && bitmap.bmHeight <= 256
                             ? GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, pixels, &header, DIB_RGB_COLORS)
                             : 0;
        ReleaseDC(NULL, screen);
        const DWORD middle = pixels[(bitmap.bmHeight / 2) * bitmap.bmWidth + bitmap.bmWidth / 2];
        const DWORD corner = pixels[0];
        printf("icon%d=%ldx%ld middle=%s corner=%s\n", size, bitmap.bmWidth, bitmap.bmHeight,
               rows > 0 && (middle >> 24) == 255 ? "opaque" : "not-opaque",
               rows > 0 && (corner >> 24) == 0 ? "clear" : "not-clear");
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
        ++found;
    }
    FreeLibrary(module);
    return found > 0 ? 0 : 1;
}
