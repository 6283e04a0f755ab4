#!/usr/bin/env python3
"""Copies the class files of jars and jmods into one directory, for ProGuard's -libraryjars.

Debian's ProGuard (6.2) reads class files up to Java 13 (version 57), while the JDK's and OpenCV's
are built for Java 17. Of a library class ProGuard reads only its name, members and hierarchy,
which have the same form in both versions, so each copy carries version 55 (Java 11, the release
the app and the library are compiled for).

usage: library_classes.py OUT_DIR ARCHIVE...   (a jmod's classes/ prefix is dropped)
"""
import pathlib
import sys
import zipfile


def main():
    out = pathlib.Path(sys.argv[1])
    for archive in sys.argv[2:]:
        # zipfile reads a jmod too: it finds the entries from the end, past the jmod's header.
        with zipfile.ZipFile(archive) as z:
            for name in z.namelist():
                if not name.endswith(".class") or name.endswith("module-info.class"):
                    continue
                relative = name
                if archive.endswith(".jmod"):
                    if not name.startswith("classes/"):
                        continue
                    relative = name[len("classes/"):]
                data = bytearray(z.read(name))
                data[6:8] = (55).to_bytes(2, "big")
                target = out / relative
                target.parent.mkdir(parents=True, exist_ok=True)
                target.write_bytes(data)


if __name__ == "__main__":
    main()
