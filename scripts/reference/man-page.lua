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
