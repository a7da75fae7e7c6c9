# bash completion for vif-intro: its options, and for the options that name
# a file, the file names the program takes there.

_vif_intro() {
  local cur prev words cword split
  # -s splits --export=F, so F is completed as after --export F.
  _init_completion -s || return

  # After --, nothing is an option any more.
  local i
  for ((i = 1; i < cword; i++)); do
    [[ ${words[i]} == -- ]] && return
  done

  case $prev in
    --export)
      _filedir '@(png|gif|apng|mp4|webm)'
      return
      ;;
    --record)
      _filedir cast
      return
      ;;
    --scale)
      COMPREPLY=($(compgen -W '{1..16}' -- "$cur"))
      return
      ;;
    --at | --key)
      # A time in milliseconds, or MS:TEXT: nothing to offer.
      return
      ;;
  esac
  $split && return

  if [[ $cur == -* || -z $cur ]]; then
    COMPREPLY=($(compgen -W '--window --scale --fullscreen --aspect --record
      --headless --export --at --key --pixels --cells --symbols --help --version --' -- "$cur"))
  fi
} &&
  complete -F _vif_intro vif-intro
