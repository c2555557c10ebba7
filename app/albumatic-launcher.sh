#!/bin/sh
# Starts Albumatic from a folder the user can write to, since the program keeps
# its settings file beside itself. Where the installed folder is writable it
# runs there; otherwise the program goes into the user's own data folder, with
# templates and settings that stay the user's once copied.
set -eu
here=$(dirname "$(readlink -f "$0")")
if [ -w "$here" ]; then
  exec "$here/albumatic"
fi
own="${XDG_DATA_HOME:-$HOME/.local/share}/albumatic"
mkdir -p "$own"
# ImageMagick's policy belongs to the program: it is kept up to date with it.
for program in albumatic albumatic-build policy.xml; do
  if [ -e "$here/$program" ] && ! cmp -s "$here/$program" "$own/$program"; then
    cp "$here/$program" "$own/$program.new" && mv -f "$own/$program.new" "$own/$program"
  fi
done
for file in zq2.htm th_foot.htm qvsettings.ins; do
  [ -e "$own/$file" ] || cp "$here/$file" "$own/$file"
done
exec "$own/albumatic"
