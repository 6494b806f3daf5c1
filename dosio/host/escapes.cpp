// The escape sequences of a terminal's function and cursor keys, as the
// PC's scan codes: what terminal.cpp makes of the bytes after an ESC.
#include "dosio/host/host_terminal.h"

enum { LONGEST_SEQUENCE = 16 };  // bytes of a sequence, its ESC included

enum {
    SCAN_F1 = 0x3B, SCAN_F6 = 0x40, SCAN_HOME = 0x47, SCAN_UP = 0x48,
    SCAN_PGUP = 0x49, SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D, SCAN_END = 0x4F,
    SCAN_DOWN = 0x50, SCAN_PGDN = 0x51, SCAN_INS = 0x52, SCAN_DEL = 0x53,
};

static int letter_key(int c)
{
    switch (c) {
    case 'A': return SCAN_UP;
    case 'B': return SCAN_DOWN;
    case 'C': return SCAN_RIGHT;
    case 'D': return SCAN_LEFT;
    case 'H': return SCAN_HOME;
    case 'F': return SCAN_END;
    default: return 0;
    }
}

static int tilde_key(int number)
{
    switch (number) {
    case 1: case 7: return SCAN_HOME;
    case 2: return SCAN_INS;
    case 3: return SCAN_DEL;
    case 4: case 8: return SCAN_END;
    case 5: return SCAN_PGUP;
    case 6: return SCAN_PGDN;
    default: break;
    }
    if (number >= 11 && number <= 15)
        return SCAN_F1 + number - 11;
    if (number >= 17 && number <= 21)
        return SCAN_F6 + number - 17;
    return 0;
}

// CSI: ESC [ parameters intermediates final.
static int csi_sequence(const unsigned char *s, int n, int *used)
{
    if (n < 3)
        return -1;
    if (s[2] == '[') {           // the Linux console's F1-F5: ESC [ [ A-E
        if (n < 4)
            return -1;
        *used = 4;
        return (s[3] >= 'A' && s[3] <= 'E') ? SCAN_F1 + s[3] - 'A' : 0;
    }
    int i = 2;
    while (i < n && s[i] >= 0x20 && s[i] <= 0x3F)
        i++;
    if (i >= n)
        return i >= LONGEST_SEQUENCE ? (*used = n, 0) : -1;
    if (s[i] < 0x40 || s[i] > 0x7E) {
        *used = i;               // broken off: drop what came so far
        return 0;
    }
    *used = i + 1;
    int params = i - 2;
    const unsigned char *p = s + 2;
    if (s[i] == '~') {
        int number = 0;
        for (int k = 0; k < params; k++) {
            if (p[k] < '0' || p[k] > '9' || number > 99)
                return 0;
            number = number * 10 + (p[k] - '0');
        }
        return params > 0 ? tilde_key(number) : 0;
    }
    if (params == 0 || (params == 1 && p[0] == '1'))
        return letter_key(s[i]);
    return 0;
}

int escape_sequence(const unsigned char *s, int n, int *used)
{
    *used = 1;
    if (n < 2)
        return -1;
    if (s[1] == '[')
        return csi_sequence(s, n, used);
    if (s[1] == 'O') {           // SS3: ESC O letter
        if (n < 3)
            return -1;
        *used = 3;
        if (s[2] >= 'P' && s[2] <= 'S')
            return SCAN_F1 + s[2] - 'P';
        return letter_key(s[2]);
    }
    return -2;
}
