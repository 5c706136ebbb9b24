# cmake -DRSVG=<rsvg-convert> -DSVG=<file.svg> -DOUT=<file.png> -DOUT2X=<file@2x.png> -P render.cmake
# Renders one picture at its logical size (the SVG's width and height, rounded up) and at twice it.

# ceil(value of the <svg> element's attribute x scale); lengths are plain numbers in
# logical units, their decimals kept to the thousandth.
function(svg_length svg attr scale out)
  string(REGEX MATCH "<svg[^>]*[ \t\r\n]${attr}=\"([0-9]+)(\\.([0-9]+))?\"" m "${svg}")
  if(NOT m)
    message(FATAL_ERROR "${SVG}: no numeric ${attr} on its <svg> element")
  endif()
  set(int ${CMAKE_MATCH_1})
  set(frac "${CMAKE_MATCH_3}000")
  string(SUBSTRING "${frac}" 0 3 frac)
  math(EXPR milli "${int} * 1000 + 1${frac} - 1000")
  math(EXPR px "(${milli} * ${scale} + 999) / 1000")
  set(${out} ${px} PARENT_SCOPE)
endfunction()

file(READ ${SVG} text LIMIT 4096)
svg_length("${text}" width 1 w1)
svg_length("${text}" height 1 h1)
svg_length("${text}" width 2 w2)
svg_length("${text}" height 2 h2)

foreach(pass 1 2)
  if(pass EQUAL 1)
    set(w ${w1})
    set(h ${h1})
    set(out ${OUT})
  else()
    set(w ${w2})
    set(h ${h2})
    set(out ${OUT2X})
  endif()
  execute_process(COMMAND ${RSVG} -w ${w} -h ${h} -o ${out} ${SVG}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE ${out})
    message(FATAL_ERROR "${SVG}: rsvg-convert failed: ${err}")
  endif()
endforeach()
