-- Turns a program's page in docs/ into a man page: links keep only their text (a man page cannot
-- follow them) and section titles are set in capitals, as man pages have them.
function Link(el)
  return el.content
end

function Header(el)
  if el.level == 1 then
    return pandoc.walk_block(el, {
      Str = function(s) return pandoc.Str(s.text:upper()) end,
    })
  end
end

-- pandoc lays a wrapped table over 70 columns, which with the column gap is wider than the 78 of
-- a terminal's man page less its indent: narrower columns keep man from warning.
function Table(el)
  for _, spec in ipairs(el.colspecs) do
    if type(spec[2]) == "number" then
      spec[2] = spec[2] * 0.9
    end
  end
  return el
end
