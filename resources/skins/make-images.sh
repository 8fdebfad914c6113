#!/usr/bin/env bash
# Draws the built-in skin's pictures into resources/skins/builtin/. Run by
# hand after changing a picture (needs ImageMagick 6); the pictures are
# committed, so the build does not need it. BMPs are 8-bit palette pictures;
# magenta (#FF00FF) is the key colour that shows what lies beneath.
set -euo pipefail
convert=${CONVERT:-convert}
out=$(cd "$(dirname "$0")" && pwd)/builtin
font=DejaVu-Sans
bold=DejaVu-Sans-Bold

# Pictures without metadata or dates, so a rerun gives the same bytes.
bmp() { "$convert" "$@" -strip +dither -colors 256 -type Palette "BMP3:$last"; }
png() { "$convert" "$@" -strip -define png:exclude-chunks=date,time "PNG24:$last"; }

last=$out/main.bmp
bmp -size 1x560 gradient:'#3A6EA5-#14243A' -scale '435x560!'

last=$out/header.png
png -size 1x64 gradient:'#5B8FC9-#2B4A6F' -scale '435x64!' -font "$bold" -pointsize 24 -fill white \
  -gravity west -annotate +16+0 'ZeriDarevo'

last=$out/offline.png
png -size 415x60 xc:'#D9DEE5' -fill '#8A939E' -draw 'rectangle 0,0 414,3' -font "$font" -pointsize 16 \
  -fill '#39424D' -gravity center -annotate +0+2 'You are offline'

last=$out/TaskbarWnd.bmp
bmp -size 1x150 gradient:'#FFFFFF-#DCE6F2' -scale '200x150!' -fill none -stroke '#2B4A6F' -draw 'rectangle 0,0 199,149'

# Round buttons of the taskbar pop-up on the key colour.
button() {
  last=$out/$1
  bmp -size 30x30 xc:'#FF00FF' +antialias -fill "$2" -stroke "$3" -draw 'circle 14.5,14.5 14.5,2' \
    -stroke white -strokewidth 2 -draw "$4"
}
button answer.bmp '#2E9E44' '#1C6B2D' 'line 9,15 13,19 line 13,19 21,10'
button hangup.bmp '#C8312B' '#86201C' 'line 10,10 20,20 line 20,10 10,20'
button call.bmp '#2F6FC0' '#1D4A82' 'line 8,15 22,15 line 17,10 22,15 line 17,20 22,15'

# The splash: a rounded card whose corners are the key colour.
last=$out/Splash.bmp
bmp -size 420x300 xc:'#FF00FF' \
  \( -size 1x300 gradient:'#4A7DB8-#1C2F4A' -scale '420x300!' \) \
  \( -size 420x300 xc:black +antialias -fill white -draw 'roundrectangle 0,0 419,299 24,24' \) \
  -compose over -composite -font "$bold" -pointsize 36 -fill white -gravity center \
  -annotate +0-20 'ZeriDarevo' -font "$font" -pointsize 14 -annotate +0+30 'Starting...'

# Buttons in three states: normal, pressed (darker, one pixel down) and
# disabled (grey). The corners are the key colour; captions come from the
# layout, so buttons of one kind share their pictures.
states() {
  local name=$1 w=$2 h=$3 top=$4 bottom=$5 edge=$6
  local shape="roundrectangle 0,0 $((w - 1)),$((h - 1)) 5,5"
  local state fill1 fill2 stroke file
  for state in normal pressed disabled; do
    case $state in
      normal) fill1=$top; fill2=$bottom; stroke=$edge; file=$name.png ;;
      pressed) fill1=$bottom; fill2=$top; stroke=$edge; file=${name}_down.png ;;
      disabled) fill1='#E4E6E9'; fill2='#C9CDD2'; stroke='#9AA1A9'; file=${name}_off.png ;;
    esac
    last=$out/$file
    png -size ${w}x${h} xc:'#FF00FF' \
      \( -size 1x$h gradient:"$fill1-$fill2" -scale "${w}x${h}!" \) \
      \( -size ${w}x${h} xc:black +antialias -fill white -draw "$shape" \) \
      -compose over -composite +antialias -fill none -stroke "$stroke" -draw "$shape"
  done
}
states tool 32 24 '#FFFFFF' '#D5E1EE' '#5B7FA6'
states tab 59 24 '#F4F7FB' '#C8D6E6' '#5B7FA6'
states action 100 28 '#FFFFFF' '#D5E1EE' '#5B7FA6'
states key 80 50 '#FFFFFF' '#DCE6F2' '#7A95B5'
states offhook 130 30 '#5CC46E' '#2E9E44' '#1C6B2D'
states onhook 130 30 '#E4675F' '#C8312B' '#86201C'
states directcall 135 30 '#6FA3E0' '#2F6FC0' '#1D4A82'
