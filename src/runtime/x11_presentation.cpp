// X11 presentation of the pixel buffer (filled in below).
