# gif_check.sh: sourced by the tests of recorded GIFs; needs ImageMagick.
#
# gif_frames GIF PNG_DIR WORK: decodes GIF (every image drawn over the ones
# before, as a viewer shows it) and compares it with the frames of PNG_DIR
# (frame_NNNNN.png, as FLY_PNG writes them). Sets gif_count to the GIF's
# images, gif_of to the flight frame of each ("0 2 4 ..."), and returns 0
# when each image is, pixel for pixel, a frame of the flight, in the
# flight's order, the last image its last frame.
gif_frames() {
    local gif=$1 pngs=$2 work=$3 size frames j k
    rm -rf "$work/gif" "$work/flight"
    mkdir "$work/gif" "$work/flight"
    convert "$gif" -coalesce -depth 8 rgb:"$work/gif.rgb" || return 1
    convert "$pngs/frame_*.png" -depth 8 rgb:"$work/flight.rgb" || return 1
    size=$(identify -format '%w %h\n' "$pngs/frame_00000.png" | awk '{ print $1 * $2 * 3 }')
    split -b "$size" -d -a 5 "$work/gif.rgb" "$work/gif/"
    split -b "$size" -d -a 5 "$work/flight.rgb" "$work/flight/"
    gif_count=$(ls "$work/gif" | wc -l)
    frames=$(ls "$work/flight" | wc -l)
    gif_of=
    j=0
    for ((k = 0; k < frames && j < gif_count; k++)); do
        # The last image must be the last frame: it is not matched earlier.
        [ $((j + 1)) -eq "$gif_count" ] && [ $((k + 1)) -lt "$frames" ] && continue
        if cmp -s "$work/gif/$(printf %05d $j)" "$work/flight/$(printf %05d $k)"; then
            gif_of="$gif_of $k"
            j=$((j + 1))
        fi
    done
    gif_of=${gif_of# }
    [ "$j" -eq "$gif_count" ] && [ "$gif_count" -gt 0 ]
}
