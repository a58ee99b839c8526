# cmake -DFROM=<file> -DTO=<file> -P ShipFile.cmake: puts FROM at TO as a hard link, or as a copy
# where the two are on different file systems. A linker writes a new file, never into the old
# one, so the link is made again after each build.
file(CREATE_LINK "${FROM}" "${TO}" COPY_ON_ERROR)
